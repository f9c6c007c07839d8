// The one gate between a received or stored release document and a trusted manifest: canonical
// base64 payload, size limit, the configured Ed25519 key, strict signature verification, then the
// manifest's reading and validation rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/launcher_config.hpp"
#include "engine/manifest.hpp"
#include "util/error.hpp"

namespace zelku::engine {

// The largest decoded payload accepted (16 MiB).
inline constexpr std::size_t MAX_MANIFEST_PAYLOAD = 16'777'216;

// Gives the validated Manifest of `envelope`, or the first refusal. Reads no file, keeps no state.
Result<Manifest> verify_signed_release(const Envelope& envelope, const ReleaseConfig& config,
                                       std::string_view platform);

// Whether 32 bytes name a point of the Ed25519 curve: y from the low 255 bits (little-endian,
// taken modulo p, values of p or more not refused), the sign of x from the top bit. Refuses only
// when no point has that y. Small order and canonical form are judged by the verification.
Status check_curve_point(const std::array<std::uint8_t, 32>& encoded);

}  // namespace zelku::engine
