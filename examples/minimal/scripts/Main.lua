-- The program starts here: the runtime requires "Main" and calls Main().
local hello = require("ui.hello")

function Main()
    print(hello.Greeting("Cove"))
end
