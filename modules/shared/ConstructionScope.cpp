#include "ConstructionScope.h"

#include "MessageThreadCall.h"

namespace YAV
{

namespace
{
// Scopes nest when one instance's construction builds another.
thread_local int openScopes = 0;
} // namespace

ConstructionScope::ConstructionScope()
{
    ++openScopes;
}

ConstructionScope::~ConstructionScope()
{
    --openScopes;
}

bool ConstructionScope::mayWriteStateNow()
{
    return openScopes > 0 || MessageThreadCall::isCurrentThread();
}

} // namespace YAV
