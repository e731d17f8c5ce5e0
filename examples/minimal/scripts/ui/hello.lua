local M = {}

function M.Greeting(name)
    return "Hello, " .. name
end

return M
