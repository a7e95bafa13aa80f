// Becoming another user, for tests that run as root and judge what a user may do.
#pragma once

#include <cstdint>
#include <optional>

namespace ZARN::Testing {

/// Becomes the user `id`, in the group of the same number and no other, which takes root.
bool BecomeUser(uint32_t id);

/// Moves the process into a user namespace of its own, as rootless containers run, in which it has
/// every capability. Its user and group have the id `inside` there, and the namespace maps no other
/// id; without `inside` it maps none at all. False where the system allows no such namespace.
bool EnterUserNamespaceOfItsOwn(std::optional<uint32_t> inside);

/// The id as which a user namespace shows each user that it does not map.
uint32_t OverflowUserId();

}  // namespace ZARN::Testing
