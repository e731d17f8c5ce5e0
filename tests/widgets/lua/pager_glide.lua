-- The glide's length at the frame rate set before the run (fast mode
-- steps 1 / Time.targetFrameRate): it lands on its page once 1 / smooting
-- seconds of frame time have passed, whatever the rate.
local F = require("list_fixture")
local P = require("pager_fixture")
local M = {}

function M.Run(fps)
  local p = P.Pager()
  local view = p.view
  local frames, startedAt = 0, nil
  F.Steps({
    function()
      F.Near(Time.deltaTime, 1 / fps, "the frame time", 1e-6)
      view:CreatePageView(4)
      view:pageTo(3, true)
      assert(view.isGliding)
      startedAt = Time.time
    end,
    function()
      frames = frames + 1
      if view.isGliding then return false end
      local took = frames * Time.deltaTime
      assert(took >= 0.25 - 1e-6 and took < 0.25 + 1 / fps, "the glide took " .. took .. " s at " .. fps .. " fps")
      assert(P.Position(p) == 1, "landed exactly on the last page")
      assert(Time.time - startedAt >= 0.25 - 1e-6)
    end,
  }, function() io.stderr:write(string.format("glide over at %d fps\n", fps)) end)
end

return M
