-- Reopens a large bundle every few frames and on each of the last frames,
-- so that a step-wise open is still running on the loader's thread when the
-- frame limit (300) ends the run: the process must exit cleanly (code 0),
-- never crash or hang on its way out.
local m = AssetManager.Instance
local started, frame = false, 0
m:InitABManager(function() started = true end)
function Update()
  frame = frame + 1
  if not started or (frame % 20 ~= 0 and frame < 297) then return end
  m:UnloadAssetBundleBase("ui/big")
  m:PreLoadAssetBundle("ui/big")
end
