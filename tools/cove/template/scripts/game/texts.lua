-- Texts by id (resources/Config/langMult.bytes) in the player's language.
local Texts = {}

function Texts.Get(id, ...)
    local lang = LanguageManager.Instance
    if select("#", ...) == 0 then return lang:GetLang(id) end
    local args = {}
    for i, v in ipairs({ ... }) do args[i] = tostring(v) end
    return lang:GetLangFormat(tostring(id), args)
end

-- A language code from a table (10 English, 40 Chinese); 0 keeps the player's.
function Texts.UseLanguage(code)
    local lang = LanguageManager.Instance
    if code == 0 or code == lang:GetSystemLang() then return end
    lang:SetSystemLang(code)
    lang:Init()
end

return Texts
