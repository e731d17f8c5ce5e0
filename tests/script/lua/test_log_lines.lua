-- LogMan from scripts: by default an entry names the calling script function
-- in one line; false leaves the message alone; the script prefixes are
-- readable and settable.
local seen = {}
function LogCallback(message, stack, kind)
  seen[#seen + 1] = message
end

local function report()
  LogMan.Error("from a function")
end

local frame = 0
function Update()
  frame = frame + 1
  if frame == 1 then
    report()
    LogMan.Error("plain", false)
    assert(LogMan.DEF_STR_LUA_LOG == "[ LUA ] ")
    LogMan.DEF_STR_LUA_EX_ERR = "Script failed: "
    LogMan.LuaError("boom")
  elseif frame == 2 then
    assert(#seen == 3, "three error lines, got " .. #seen)
    assert(seen[1]:find("^from a function\n[^\n]*test_log_lines%.lua:10%.report%(%): \n"), seen[1])
    assert(seen[2]:find("^plain\nERROR "), seen[2])
    assert(seen[3]:find("^Script failed: boom\n[^\n]*test_log_lines%.lua:21%.[^\n]*%(%): \n"), seen[3])
    local stack = LogMan.GetStacksInfo()
    assert(stack:find("test_log_lines%.lua:27"), stack)
    Application.Quit(0)
  end
end
