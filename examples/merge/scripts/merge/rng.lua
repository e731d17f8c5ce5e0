-- A seeded generator of the game's own (a linear congruential one), so that
-- one seed plays the same moves on every machine and after a resume.
local Rng = {}
Rng.__index = Rng

local MODULUS = 2147483648

function Rng.New(seed)
    return setmetatable({ state = math.tointeger(seed) % MODULUS }, Rng)
end

-- An integer from 1 to n.
function Rng:Next(n)
    self.state = (self.state * 1103515245 + 12345) % MODULUS
    return (self.state >> 16) % n + 1
end

return Rng
