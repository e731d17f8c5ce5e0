-- Autoplay: picks each move from the board and the seeded generator and
-- plays it by tapping the screen, so every move goes through the same
-- buttons a player uses.
local View = require("merge.view")

local Autoplay = {}

-- Delivers when it can, else merges a pair the generator picks, else spawns.
-- False when the board allows no move at all.
function Autoplay.Move(board, rng)
    if board:OrderCell() then return View.TapDeliver() end
    local pairs = board:MergeablePairs()
    if #pairs > 0 then
        local pick = pairs[rng:Next(#pairs)]
        return View.TapCell(pick[1]) and View.TapCell(pick[2])
    end
    if #board:EmptyCells() > 0 then return View.TapSpawn() end
    return false
end

return Autoplay
