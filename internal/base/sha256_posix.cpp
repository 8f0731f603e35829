// SHA-256 through OpenSSL's EVP interface (which picks the CPU's SHA instructions).
#include <openssl/evp.h>

#include "internal/base/sha256.h"

namespace bl {

// ok is true while the context can still take data. A failed step or HexDigest clears it for good,
// and later calls then do nothing.
struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;
  bool ok = false;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
  impl_->ctx = EVP_MD_CTX_new();
  impl_->ok = impl_->ctx && EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr) == 1;
}

// EVP_MD_CTX_free accepts null, so a failed allocation needs no special case.
Sha256::~Sha256() { EVP_MD_CTX_free(impl_->ctx); }

void Sha256::Update(const void* data, size_t n) {
  if (impl_->ok && n > 0) impl_->ok = EVP_DigestUpdate(impl_->ctx, data, n) == 1;
}

std::string Sha256::HexDigest() {
  if (!impl_->ok) return {};
  // Cleared before finishing, since a finalised context must not be updated or finalised again.
  impl_->ok = false;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(impl_->ctx, md, &len) != 1) return {};
  return HexLower(md, len);
}

}  // namespace bl
