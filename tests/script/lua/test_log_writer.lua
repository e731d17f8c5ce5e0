-- cove-lua installs the log writer before the script runs, as the game's
-- boot does: saved logs can be listed.
LogMan.LogWrite = true
LogMan.Info("an entry for the log file")
assert(LogMan.GetLogs() ~= nil, "the log writer is installed")
io.stderr:write("log writer installed\n")
Application.Quit(0)
