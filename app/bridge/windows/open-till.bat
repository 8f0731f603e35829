@echo off
rem Opens the till: waits up to 30 seconds for the print bridge to answer on port 8787, then
rem starts Google Chrome as a full-screen app window with the till's own browser profile.
setlocal
set "URL=http://127.0.0.1:8787/"
set "PROFILE=%LOCALAPPDATA%\BrightledgeTill"

powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command ^
  "for ($i = 0; $i -lt 30; $i++) { try { $r = Invoke-WebRequest -UseBasicParsing -TimeoutSec 2 -Uri '%URL%api/health'; if ($r.StatusCode -eq 200) { exit 0 } } catch { }; Start-Sleep -Seconds 1 }; exit 1"
if errorlevel 1 echo The print bridge did not answer within 30 seconds; opening the till anyway.

set "CHROME="
if exist "%ProgramFiles%\Google\Chrome\Application\chrome.exe" set "CHROME=%ProgramFiles%\Google\Chrome\Application\chrome.exe"
if not defined CHROME if exist "%ProgramFiles(x86)%\Google\Chrome\Application\chrome.exe" set "CHROME=%ProgramFiles(x86)%\Google\Chrome\Application\chrome.exe"
if not defined CHROME if exist "%LOCALAPPDATA%\Google\Chrome\Application\chrome.exe" set "CHROME=%LOCALAPPDATA%\Google\Chrome\Application\chrome.exe"
if not defined CHROME (
  echo Google Chrome was not found on this computer.
  exit /b 1
)
start "" "%CHROME%" --kiosk --app=%URL% --user-data-dir="%PROFILE%" --no-first-run --disable-session-crashed-bubble
