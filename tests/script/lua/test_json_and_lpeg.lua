-- The native libraries every environment has.
local json = require("rapidjson")
local lpeg = require("lpeg")
local doc = json.decode('{"items":[1,2,3],"empty":{},"none":null}')
assert(#doc.items == 3 and doc.none == json.null)
assert(json.encode(doc, {sort_keys = true}) == '{"empty":{},"items":[1,2,3],"none":null}')
local digits = lpeg.C(lpeg.R("09") ^ 1)
assert(lpeg.match(digits, "2048x") == "2048")
local m = OrderedMap()
m:Set("b", 1) m:Set("a", 2)
local keys = {}
for k in pairs(m) do keys[#keys + 1] = k end
assert(table.concat(keys) == "ba")
Application.Quit(0)
