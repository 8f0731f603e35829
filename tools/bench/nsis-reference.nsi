; The peer that scripts/bench.d/installer measures our installer against under Wine: a plain
; NSIS installer that puts the same files in place (a release folder and the launcher), as
; silent as ours, with NSIS's own check of its data (CRC32) left on.
;   makensis -DOUT=installer.exe -DSTAGE=folder -DCOMPRESSOR=zlib|lzma nsis-reference.nsi
Unicode true
SetCompressor /SOLID ${COMPRESSOR}
Name "NSIS reference"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\NSIS reference"
RequestExecutionLevel user
SilentInstall silent
CRCCheck on

Section
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
SectionEnd
