@echo off
rem Keeps the print bridge of this till folder running: when it stops, it is started again
rem 5 seconds later. Used by the older, hand-made till set-up; an installed till's bridge is
rem kept running by the Brightledge EPOS launcher instead.
setlocal
cd /d "%~dp0..\.."
set "NODE=node"
if exist "%CD%\runtime\node.exe" set "NODE=%CD%\runtime\node.exe"
:loop
echo %DATE% %TIME% starting the print bridge
"%NODE%" bridge\print-bridge.mjs
echo %DATE% %TIME% the print bridge stopped; starting it again in 5 seconds
timeout /t 5 /nobreak >nul
goto loop
