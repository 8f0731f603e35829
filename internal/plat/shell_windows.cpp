#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "internal/base/utf16.h"
#include "internal/plat/shell.h"

namespace bl {
namespace {

Error comError(HRESULT hr, const std::string& what) {
  return Error::FromCode(std::error_code(static_cast<int>(hr), std::system_category()), what);
}

// COM for the calling thread for the length of one call. A thread that already has another
// apartment (RPC_E_CHANGED_MODE) still works with its own.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

Result<void> newLink(Com<IShellLinkW>& link) {
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p));
  if (FAILED(hr)) return Fail(comError(hr, "CoCreateInstance(ShellLink)"));
  return Ok();
}

}  // namespace

Result<void> SaveShellLink(const std::string& path, const ShellLink& l) {
  ComScope com;
  Com<IShellLinkW> link;
  if (auto made = newLink(link); !made) return made;
  struct Field {
    const char* name;
    HRESULT hr;
  };
  const Field fields[] = {
      {"SetPath", link->SetPath(Widen(l.target).c_str())},
      {"SetArguments", link->SetArguments(Widen(l.args).c_str())},
      {"SetWorkingDirectory", link->SetWorkingDirectory(Widen(l.workDir).c_str())},
      {"SetDescription", link->SetDescription(Widen(l.description).c_str())},
      {"SetIconLocation", l.iconPath.empty() ? S_OK : link->SetIconLocation(Widen(l.iconPath).c_str(), l.iconIndex)},
  };
  for (const auto& f : fields)
    if (FAILED(f.hr)) return Fail(comError(f.hr, std::string(f.name) + "(" + path + ")"));
  Com<IPersistFile> file;
  HRESULT hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
  if (FAILED(hr)) return Fail(comError(hr, "QueryInterface(IPersistFile)"));
  hr = file->Save(Widen(path).c_str(), TRUE);
  if (FAILED(hr)) return Fail(comError(hr, "save shortcut(" + path + ")"));
  return Ok();
}

Result<ShellLink> LoadShellLink(const std::string& path) {
  ComScope com;
  Com<IShellLinkW> link;
  if (auto made = newLink(link); !made) return Fail(made.error());
  Com<IPersistFile> file;
  HRESULT hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
  if (FAILED(hr)) return Fail(comError(hr, "QueryInterface(IPersistFile)"));
  hr = file->Load(Widen(path).c_str(), STGM_READ);
  if (FAILED(hr)) return Fail(comError(hr, "load shortcut(" + path + ")"));
  // The link interface's texts are limited to MAX_PATH for paths and INFOTIPSIZE for the rest.
  std::wstring buf(32768, L'\0');
  auto text = [&](HRESULT r) { return SUCCEEDED(r) ? Narrow(buf.c_str()) : std::string(); };
  ShellLink l;
  buf[0] = 0;
  l.target = text(link->GetPath(buf.data(), MAX_PATH, nullptr, SLGP_RAWPATH));
  buf[0] = 0;
  l.args = text(link->GetArguments(buf.data(), static_cast<int>(buf.size())));
  buf[0] = 0;
  l.workDir = text(link->GetWorkingDirectory(buf.data(), MAX_PATH));
  buf[0] = 0;
  l.description = text(link->GetDescription(buf.data(), INFOTIPSIZE));
  buf[0] = 0;
  int index = 0;
  l.iconPath = text(link->GetIconLocation(buf.data(), MAX_PATH, &index));
  l.iconIndex = index;
  return l;
}

std::string KnownFolder(const std::string& folderId) {
  GUID id{};
  std::wstring braced = Widen("{" + folderId + "}");
  if (FAILED(CLSIDFromString(braced.c_str(), &id))) return "";
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::string out = SUCCEEDED(hr) && path ? Narrow(path) : std::string();
  CoTaskMemFree(path);  // given back on failure too
  return out;
}

}  // namespace bl
