/*
 * Spells out a set of flags as text, testing each separately, so combinations list every name and
 * `None` gives an empty string.
 */
#include "pipeline/object_state.h"

namespace ZARN {

std::string ObjectStateToString(ObjectState state) {
    std::string text;
    if (HasAny(state, ObjectState::Changed)) text += "[Changed]";
    if (HasAny(state, ObjectState::Moved)) text += "[Moved]";
    if (HasAny(state, ObjectState::Loading)) text += "[Loading]";
    if (HasAny(state, ObjectState::Completed)) text += "[Completed]";
    return text;
}

}  // namespace ZARN
