// SHA-256 through Windows CNG (bcrypt.dll): part of every Windows since 7, so the programs
// carry no crypto library of their own.
#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "internal/base/sha256.h"

namespace bl {

namespace {

bool succeeded(NTSTATUS s) { return s >= 0; }

// The algorithm provider is opened once and shared: opening it is the slow part, and one
// provider handle may create hashes on several threads at once.
struct Provider {
  BCRYPT_ALG_HANDLE alg = nullptr;
  DWORD objectLength = 0;
  Provider() {
    if (!succeeded(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      alg = nullptr;
      return;
    }
    ULONG got = 0;
    if (!succeeded(BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                     sizeof objectLength, &got, 0))) {
      BCryptCloseAlgorithmProvider(alg, 0);
      alg = nullptr;
    }
  }
  ~Provider() {
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

const Provider& provider() {
  static const Provider p;
  return p;
}

constexpr ULONG kDigestLength = 32;
// BCryptHashData takes a 32-bit count.
constexpr size_t kMaxChunk = 1u << 30;

}  // namespace

struct Sha256::Impl {
  std::vector<UCHAR> object;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  const Provider& p = provider();
  if (!p.alg) return;
  impl_->object.resize(p.objectLength);
  impl_->ok = succeeded(BCryptCreateHash(p.alg, &impl_->hash, impl_->object.data(),
                                         static_cast<ULONG>(impl_->object.size()), nullptr, 0, 0));
  if (!impl_->ok) impl_->hash = nullptr;
}

Sha256::~Sha256() {
  if (impl_->hash) BCryptDestroyHash(impl_->hash);
}

void Sha256::Update(const void* data, size_t n) {
  auto p = static_cast<const UCHAR*>(data);
  while (impl_->ok && n > 0) {
    ULONG chunk = static_cast<ULONG>(n < kMaxChunk ? n : kMaxChunk);
    impl_->ok = succeeded(BCryptHashData(impl_->hash, const_cast<PUCHAR>(p), chunk, 0));
    p += chunk;
    n -= chunk;
  }
}

std::string Sha256::HexDigest() {
  if (!impl_->ok) return {};
  impl_->ok = false;
  UCHAR md[kDigestLength];
  if (!succeeded(BCryptFinishHash(impl_->hash, md, kDigestLength, 0))) return {};
  return HexLower(md, kDigestLength);
}

}  // namespace bl
