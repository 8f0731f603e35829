# Sends a file of raw printer bytes (ESC/POS) to a Windows printer through the spooler, as a
# RAW job that the printer driver passes through untouched. The print bridge calls it for
# printers set up with "method": "spooler":
#   powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File raw-print.ps1 -PrinterName NAME -Path FILE
# Exits with 0 when the whole job was handed to the spooler, 1 otherwise (with the reason).
param(
  [Parameter(Mandatory = $true)][string]$PrinterName,
  [Parameter(Mandatory = $true)][string]$Path
)
$ErrorActionPreference = 'Stop'

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;

public static class BrightledgeRawPrint {
  [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
  public class DOCINFO {
    [MarshalAs(UnmanagedType.LPWStr)] public string pDocName;
    [MarshalAs(UnmanagedType.LPWStr)] public string pOutputFile;
    [MarshalAs(UnmanagedType.LPWStr)] public string pDataType;
  }
  [DllImport("winspool.drv", CharSet = CharSet.Unicode, SetLastError = true)]
  public static extern bool OpenPrinter(string name, out IntPtr handle, IntPtr defaults);
  [DllImport("winspool.drv", SetLastError = true)]
  public static extern bool ClosePrinter(IntPtr handle);
  [DllImport("winspool.drv", CharSet = CharSet.Unicode, SetLastError = true)]
  public static extern int StartDocPrinter(IntPtr handle, int level, [In] DOCINFO info);
  [DllImport("winspool.drv", SetLastError = true)]
  public static extern bool EndDocPrinter(IntPtr handle);
  [DllImport("winspool.drv", SetLastError = true)]
  public static extern bool StartPagePrinter(IntPtr handle);
  [DllImport("winspool.drv", SetLastError = true)]
  public static extern bool EndPagePrinter(IntPtr handle);
  [DllImport("winspool.drv", SetLastError = true)]
  public static extern bool WritePrinter(IntPtr handle, byte[] bytes, int count, out int written);

  public static string Send(string printer, byte[] bytes) {
    IntPtr h;
    if (!OpenPrinter(printer, out h, IntPtr.Zero)) return "the printer could not be opened (error " + Marshal.GetLastWin32Error() + ")";
    try {
      DOCINFO info = new DOCINFO();
      info.pDocName = "Brightledge EPOS";
      info.pDataType = "RAW";
      if (StartDocPrinter(h, 1, info) == 0) return "the print job could not be started (error " + Marshal.GetLastWin32Error() + ")";
      try {
        if (!StartPagePrinter(h)) return "the page could not be started (error " + Marshal.GetLastWin32Error() + ")";
        int written;
        bool ok = WritePrinter(h, bytes, bytes.Length, out written);
        EndPagePrinter(h);
        if (!ok || written != bytes.Length) return "only " + written + " of " + bytes.Length + " bytes reached the printer";
      } finally {
        EndDocPrinter(h);
      }
    } finally {
      ClosePrinter(h);
    }
    return null;
  }
}
'@

try {
  $bytes = [System.IO.File]::ReadAllBytes($Path)
  $problem = [BrightledgeRawPrint]::Send($PrinterName, $bytes)
} catch {
  $problem = $_.Exception.Message
}
if ($problem) {
  [Console]::Error.WriteLine("printer ""$PrinterName"": $problem")
  exit 1
}
exit 0
