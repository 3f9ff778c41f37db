#pragma once
// Everything of the radio directory client in one include.
#include "radio/builtin.hpp"
#include "radio/directory.hpp"
#include "radio/station.hpp"
