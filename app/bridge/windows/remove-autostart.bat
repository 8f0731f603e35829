@echo off
rem Moves this till's start-up shortcuts ("Brightledge print bridge" and "Brightledge till")
rem out of the Start-up folder into removed-autostart beside this script, so that they can be
rem put back by hand.
setlocal
set "HERE=%~dp0"
powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command ^
  "$startup = [Environment]::GetFolderPath('Startup'); $keep = Join-Path '%HERE%' 'removed-autostart'; New-Item -ItemType Directory -Force -Path $keep | Out-Null;" ^
  "foreach ($n in 'Brightledge print bridge.lnk', 'Brightledge till.lnk') { $p = Join-Path $startup $n; if (Test-Path -LiteralPath $p) { Move-Item -LiteralPath $p -Destination (Join-Path $keep $n) -Force; Write-Output ('moved ' + $n) } }"
if errorlevel 1 (
  echo The start-up shortcuts could not be moved.
  exit /b 1
)
