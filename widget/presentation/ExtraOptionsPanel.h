// The extra-options panel's heights, shared by its opening and the per-mode layout.
#pragma once

namespace lq::extraOptionsPanel {

// The open panel, with the cleared check box and without it.
inline constexpr double HeightWithCheckBox = 107;
inline constexpr double HeightWithoutCheckBox = 85;
// The cleared check box and the space below it, when it is shown.
inline constexpr double CheckBoxHeight = 14;
inline constexpr double CheckBoxBottomSpace = 8;
// The row with the button that opens the panel, while the panel is closed.
inline constexpr double ButtonRowHeight = 17;

}  // namespace lq::extraOptionsPanel
