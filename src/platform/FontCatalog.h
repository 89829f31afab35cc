#pragma once

#include <QString>

namespace nembra {

class FontCatalog {
public:
    virtual ~FontCatalog() = default;
    // The family the system actually uses when asked for `requested`; empty when it cannot say.
    virtual QString resolve(const QString& requested) const = 0;
};

} // namespace nembra
