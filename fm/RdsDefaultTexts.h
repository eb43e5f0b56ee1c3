// The texts RDS sends until the settings give others: the product name,
// the product's web address scrolled through the PS, and a clock whose
// colon blinks; a RadioText with the maker's web address, marked as a link
// for RadioText Plus in its second entry.
#pragma once

namespace velorin {

inline constexpr const char* kRdsDefaultPsTemplate =
    R"(2s:VELORIN/<1=1.5s,2..-2=2t,-1=1.5s:WWW.VELORIN.EXAMPLE/1s:\T2h\:\T02m\:\T02s/)"
    R"(1s:\T2h\.\T02m\:\T02s/1s:\T2h\:\T02m\:\T02s)";

inline constexpr const char* kRdsDefaultRadioTextTemplate =
    R"(60s:Velorin broadcast audio processor - www.quandor.example/)"
    R"(30s:Velorin by Quandor, 2019-2025 - \+Wwww.quandor.example\-)";

}  // namespace velorin
