-- In fast mode frames take no real time: the bundle start-up and a preload
-- must still end within a few frames, not after however many frames the
-- loader's thread needs in wall time. Quits 0 on success, 3 when too late.
local m = AssetManager.Instance
local frame, startedAt, preloadedAt = 0, nil, nil
m:InitABManager(function()
  startedAt = frame
  m:PreLoadAssetBundle("ui/big", function() preloadedAt = frame end)
end)
function Update()
  frame = frame + 1
  if preloadedAt then
    io.stderr:write("started at frame ", startedAt, ", preloaded at frame ", preloadedAt, "\n")
    Application.Quit((startedAt <= 3 and preloadedAt - startedAt <= 3) and 0 or 3)
  elseif frame > 50 then
    io.stderr:write("not started after 50 frames\n")
    Application.Quit(3)
  end
end
