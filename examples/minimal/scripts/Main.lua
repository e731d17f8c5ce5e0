-- The program starts here: the runtime requires "Main", calls Main() once,
-- then Update() every frame.
local hello = require("ui.hello")

local frames = 0

function Main()
    Game.Instance:CloseUIVersionUpdate()
    print(hello.Greeting("Cove"))
    hello.Open()
end

function Update()
    frames = frames + 1
    if frames == 60 then print("one second of frames") end
end
