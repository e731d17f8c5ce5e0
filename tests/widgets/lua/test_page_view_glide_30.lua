-- The page view glide at 30 frames per second (see pager_glide.lua).
Time.targetFrameRate = 30
require("pager_glide").Run(30)
