#pragma once
// Everything of the skins module in one include.
#include "skins/fonts.hpp"
#include "skins/icons.hpp"
#include "skins/palette.hpp"
#include "skins/qss.hpp"
#include "skins/section_bar.hpp"
#include "skins/skin_aware.hpp"
#include "skins/skin_qss.hpp"
#include "skins/title_bar.hpp"
#include "skins/tone.hpp"
#include "skins/window.hpp"
