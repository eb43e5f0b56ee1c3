#include "modules/restoration/RestorationSettings.h"

namespace velorin {

void DeclipperSettings::setDefaults()
{
    writeDefaults<DeclipperSettings>(*this, kDeclipperFields);
}

DeclipperSettings DeclipperSettings::read() const
{
    return readSettings(*this, kDeclipperFields);
}

std::span<const FieldRow<DeclipperSettings>> DeclipperSettings::rows()
{
    return kDeclipperFields;
}

void DequantizerSettings::setDefaults()
{
    writeDefaults<DequantizerSettings>(*this, kDequantizerFields);
}

DequantizerSettings DequantizerSettings::read() const
{
    return readSettings(*this, kDequantizerFields);
}

std::span<const FieldRow<DequantizerSettings>> DequantizerSettings::rows()
{
    return kDequantizerFields;
}

void DelossifierSettings::setDefaults()
{
    writeDefaults<DelossifierSettings>(*this, kDelossifierFields);
}

DelossifierSettings DelossifierSettings::read() const
{
    return readSettings(*this, kDelossifierFields);
}

std::span<const FieldRow<DelossifierSettings>> DelossifierSettings::rows()
{
    return kDelossifierFields;
}

}  // namespace velorin
