@echo off
rem Adds start-up shortcuts for this till folder: "Brightledge print bridge" runs
rem start-bridge.bat minimised and "Brightledge till" runs open-till.bat, each time this user
rem signs in to Windows.
setlocal
set "HERE=%~dp0"
powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command ^
  "$startup = [Environment]::GetFolderPath('Startup'); $shell = New-Object -ComObject WScript.Shell;" ^
  "$s = $shell.CreateShortcut((Join-Path $startup 'Brightledge print bridge.lnk')); $s.TargetPath = '%HERE%start-bridge.bat'; $s.WorkingDirectory = '%HERE%'; $s.WindowStyle = 7; $s.Description = 'Keeps the Brightledge print bridge running'; $s.Save();" ^
  "$s = $shell.CreateShortcut((Join-Path $startup 'Brightledge till.lnk')); $s.TargetPath = '%HERE%open-till.bat'; $s.WorkingDirectory = '%HERE%'; $s.WindowStyle = 7; $s.Description = 'Opens the Brightledge till'; $s.Save()"
if errorlevel 1 (
  echo The start-up shortcuts could not be made.
  exit /b 1
)
echo The print bridge and the till now start when you sign in to Windows.
