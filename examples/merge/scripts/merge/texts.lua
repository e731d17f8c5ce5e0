-- Texts by id from the localisation tables, in the player's language.
local Texts = {}

function Texts.Get(id, ...)
    local lang = LanguageManager.Instance
    if select("#", ...) == 0 then return lang:GetLang(id) end
    local keys = {}
    for i, v in ipairs({ ... }) do keys[i] = tostring(v) end
    return lang:GetLangFormat(tostring(id), keys)
end

-- Switches the language when a setting names one (a platform language code;
-- 0 keeps the player's choice). The stored choice is read again at once.
function Texts.UseLanguage(code)
    local lang = LanguageManager.Instance
    if code == 0 or code == lang:GetSystemLang() then return false end
    lang:SetSystemLang(code)
    lang:Init()
    return true
end

return Texts
