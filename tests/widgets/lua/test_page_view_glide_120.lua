-- The page view glide at 120 frames per second (see pager_glide.lua).
Time.targetFrameRate = 120
require("pager_glide").Run(120)
