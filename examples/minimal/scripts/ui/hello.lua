local M = {}

function M.Greeting(name)
    return "Hello, " .. name
end

-- Shows the screen "UI/Hello/HelloView.prefab" (the bundle "ui/hello") on the UI root.
function M.Open()
    local template = AssetManager.Instance:LoadObjectSync("UI/Hello/HelloView.prefab")
    local view = template:Instantiate(Game.Instance.UIRoot.NormalLayer)
    view:GetComponent("Text").text = M.Greeting("Cove")
    return view
end

return M
