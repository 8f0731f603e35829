@echo off
rem Lists this computer's printers (the names to use as "printer" in bridge.config.json) and its
rem serial ports (for "com" printers).
powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command ^
  "Write-Output 'Printers:'; Get-CimInstance Win32_Printer | ForEach-Object { '  ' + $_.Name + $(if ($_.ShareName) { '   (shared as \\localhost\' + $_.ShareName + ')' } else { '' }) };" ^
  "Write-Output ''; Write-Output 'Serial ports:'; [System.IO.Ports.SerialPort]::GetPortNames() | ForEach-Object { '  ' + $_ }"
pause
