-- The coins a merge pays. Live events change this module.
local Rules = {}

-- How many times an item's coins a merge into it pays.
Rules.mergeBonus = 1

function Rules.CoinsForMerge(item)
    return item.coins * Rules.mergeBonus
end

return Rules
