-- The board and its rules: cells hold item ids of the item table, two equal
-- items merge into the next level of their chain, and orders ask for one item
-- each. No runtime calls here, so the rules run in any Lua.
local Board = {}
Board.__index = Board

-- items, orders: rows of the item and order tables.
function Board.New(width, height, items, orders)
    local b = setmetatable({ width = width, height = height, cells = {}, coins = 0, moves = 0,
                             orderIndex = 1, items = {}, chains = {}, chainNames = {}, orders = orders }, Board)
    for _, row in ipairs(items) do
        b.items[row.id] = row
        if not b.chains[row.chain] then
            b.chains[row.chain] = {}
            b.chainNames[#b.chainNames + 1] = row.chain
        end
        b.chains[row.chain][row.level] = row
    end
    table.sort(b.chainNames)
    return b
end

function Board:Size() return self.width * self.height end

-- The item row in cell i, or nil.
function Board:ItemAt(i) return self.items[self.cells[i]] end

function Board:EmptyCells()
    local empty = {}
    for i = 1, self:Size() do
        if not self.cells[i] then empty[#empty + 1] = i end
    end
    return empty
end

-- The row one level above `item`, nil at the top of its chain.
function Board:NextLevel(item)
    return self.chains[item.chain][item.level + 1]
end

function Board:CanMerge(a, b)
    local item = self:ItemAt(a)
    return a ~= b and item ~= nil and self.cells[b] == item.id and self:NextLevel(item) ~= nil
end

-- Merges the item of cell a into cell b; returns the old and the new row.
function Board:Merge(a, b, coinsFor)
    local old = self:ItemAt(a)
    local new = self:NextLevel(old)
    self.cells[a] = nil
    self.cells[b] = new.id
    self.coins = self.coins + coinsFor(new)
    self.moves = self.moves + 1
    return old, new
end

-- A level-1 item of a chain the generator picks, in an empty cell it picks.
function Board:Spawn(rng)
    local empty = self:EmptyCells()
    if #empty == 0 then return nil end
    local cell = empty[rng:Next(#empty)]
    local item = self.chains[self.chainNames[rng:Next(#self.chainNames)]][1]
    self.cells[cell] = item.id
    self.moves = self.moves + 1
    return cell, item
end

-- Every pair (a, b) that can merge, a before b.
function Board:MergeablePairs()
    local pairs = {}
    for a = 1, self:Size() do
        for b = a + 1, self:Size() do
            if self:CanMerge(a, b) then pairs[#pairs + 1] = { a, b } end
        end
    end
    return pairs
end

-- The current order (they come round again once all are done) and its item.
function Board:Order()
    local order = self.orders[(self.orderIndex - 1) % #self.orders + 1]
    return order, self.items[order.item]
end

-- The cell holding the current order's item, or nil.
function Board:OrderCell()
    local order = self:Order()
    for i = 1, self:Size() do
        if self.cells[i] == order.item then return i end
    end
    return nil
end

-- Hands the current order's item over; nil when the board has none.
function Board:Deliver()
    local cell = self:OrderCell()
    if not cell then return nil end
    local order, item = self:Order()
    self.cells[cell] = nil
    self.coins = self.coins + order.reward
    self.orderIndex = self.orderIndex + 1
    self.moves = self.moves + 1
    return order, item
end

-- The saved form: plain values only (0 for an empty cell).
function Board:State(rngState)
    local cells = {}
    for i = 1, self:Size() do cells[i] = self.cells[i] or 0 end
    return { width = self.width, height = self.height, cells = cells, coins = self.coins,
             moves = self.moves, order = self.orderIndex, rng = rngState }
end

-- Takes a saved state of the same board size; false when it does not fit.
function Board:Restore(state)
    if state.width ~= self.width or state.height ~= self.height or #state.cells ~= self:Size() then return false end
    for i, id in ipairs(state.cells) do
        if id ~= 0 and not self.items[id] then return false end
        self.cells[i] = id ~= 0 and id or nil
    end
    self.coins, self.moves, self.orderIndex = state.coins, state.moves, state.order
    return true
end

return Board
