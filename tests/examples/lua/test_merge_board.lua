-- The merge example's rules alone: merging, orders, spawning from a seed
-- and the saved form, on small hand-made tables.
-- The example's modules, from its scripts folder (arg[1]).
for _, name in ipairs({ "merge.board", "merge.rng" }) do
    package.preload[name] = function()
        return assert(loadfile(arg[1] .. "/" .. name:gsub("%.", "/") .. ".lua"))()
    end
end
local Board = require("merge.board")
local Rng = require("merge.rng")

local items = {
    { id = 101, chain = "bread", level = 1, coins = 1 },
    { id = 102, chain = "bread", level = 2, coins = 2 },
    { id = 201, chain = "tea", level = 1, coins = 1 },
}
local orders = { { id = 1, item = 102, reward = 10 }, { id = 2, item = 201, reward = 3 } }
local function coins(item) return item.coins end

local b = Board.New(2, 2, items, orders)
b.cells = { 101, 101, 102, 201 }
assert(b:CanMerge(1, 2) and not b:CanMerge(1, 1), "equal items merge, a cell not with itself")
assert(not b:CanMerge(1, 4), "items of two chains do not merge")
assert(not b:CanMerge(3, 3) and not b:CanMerge(2, 3), "different levels do not merge")
b.cells[1], b.cells[2] = 102, 102
assert(not b:CanMerge(1, 2) and #b:MergeablePairs() == 0, "the top of a chain merges no further")

b.cells = { 101, nil, 101, nil }
local old, new = b:Merge(1, 3, coins)
assert(old.id == 101 and new.id == 102 and b.cells[1] == nil and b.cells[3] == 102)
assert(b.coins == 2 and b.moves == 1)

-- Orders: the current one is filled from any cell, then the next; they come round again.
assert(b:OrderCell() == 3)
local order = b:Deliver()
assert(order.id == 1 and b.cells[3] == nil and b.coins == 12 and b.moves == 2)
assert(b:Deliver() == nil, "no tea leaf on the board")
b.cells[2] = 201
assert(b:Deliver().id == 2 and select(1, b:Order()).id == 1, "orders come round again")

-- Spawning: only into empty cells, the same seed the same board; a full board spawns nothing.
local function spawned(seed)
    local s = Board.New(2, 2, items, orders)
    local rng = Rng.New(seed)
    for _ = 1, 4 do assert(s:Spawn(rng)) end
    assert(s:Spawn(rng) == nil and #s:EmptyCells() == 0)
    return table.concat(s:State(rng.state).cells, ","), rng.state
end
local first, state = spawned(7)
local again, stateAgain = spawned(7)
assert(first == again and state == stateAgain, "a seed spawns the same board")
local r = Rng.New(42)
for _ = 1, 1000 do
    local n = r:Next(3)
    assert(n >= 1 and n <= 3 and math.type(n) == "integer")
end

-- The saved form restores the same board; a state of another size or with unknown items is refused.
local saved = b:State(99)
local c = Board.New(2, 2, items, orders)
assert(c:Restore(saved) and c.coins == b.coins and c.moves == b.moves and c.orderIndex == b.orderIndex)
for i = 1, 4 do assert(c.cells[i] == b.cells[i]) end
assert(not Board.New(3, 2, items, orders):Restore(saved), "another board size")
saved.cells[1] = 999
assert(not Board.New(2, 2, items, orders):Restore(saved), "an item the tables do not have")
io.stderr:write("merge rules hold\n")
Application.Quit(0)
