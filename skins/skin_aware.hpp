#pragma once

namespace vemra::skins {

// Implemented by self-painting widgets whose size follows the skin (title bars, section
// bars, the display). The skin switch calls skin_changed() on every live one after it has
// refilled T and installed the new application style sheet. GUI thread.
class SkinAware {
  public:
    virtual ~SkinAware() = default;
    virtual void skin_changed() = 0;

  protected:
    SkinAware() = default;
    SkinAware(const SkinAware&) = default;
    SkinAware& operator=(const SkinAware&) = default;
};

// Calls skin_changed() on every live widget of the application that is SkinAware, the
// widgets of open dialogs included; returns how many were reached. GUI thread.
int notify_skin_changed();

}  // namespace vemra::skins
