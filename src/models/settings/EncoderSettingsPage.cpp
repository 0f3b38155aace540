/*
 * Keeps a map from settings-page number to factory, filled by static EncoderPageRegistration
 * objects. It uses that map to build an encoder's embedded page. When no factory is registered or
 * the factory returns null, it falls back to a page holding only a label. Helpers below convert
 * between combo indexes and the integer values those entries stand for.
 */
#include "models/settings/EncoderSettingsPage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace plym::settings {

namespace {

// A function-local static, so registrations run from static objects in other files find the map
// already constructed, whatever the order of static initialization.
std::map<int, EncoderPageFactory>& Registry() {
  static std::map<int, EncoderPageFactory> registry;
  return registry;
}

// The page of an encoder that has no settings to offer.
class CNoSettingsPage : public CEncoderSettingsPage {
 public:
  explicit CNoSettingsPage(CEncoder& encoder) : CEncoderSettingsPage(encoder, encoder.GetSettingsPage()) {
    Add(LabelField(1300, "This encoder has no settings of its own."));
  }
  void Store() override {}
};

}  // namespace

CEncoderSettingsPage::CEncoderSettingsPage(CEncoder& encoder, int dialogId)
    : CPageModel(dialogId, encoder.GetEncoderName()), m_encoder(encoder) {}

EncoderPageRegistration::EncoderPageRegistration(int pageNumber, EncoderPageFactory factory) {
  // A second registration under the same number replaces the first.
  Registry()[pageNumber] = factory;
}

std::unique_ptr<CEncoderSettingsPage> CreateEncoderSettingsPage(CEncoder& encoder) {
  auto it = Registry().find(encoder.GetSettingsPage());
  if (it != Registry().end())
    if (auto page = it->second(encoder)) return page;
  return std::make_unique<CNoSettingsPage>(encoder);
}

std::vector<int> RegisteredEncoderPages() {
  std::vector<int> pages;
  // std::map iteration gives the numbers in ascending order.
  for (auto& [number, factory] : Registry()) pages.push_back(number);
  return pages;
}

int IndexOfValue(const std::vector<int>& values, int value) {
  auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? -1 : int(it - values.begin());
}

int NearestIndex(const std::vector<int>& values, int value) {
  int best = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (std::abs(values[i] - value) < std::abs(values[size_t(best)] - value)) best = int(i);
  return best;
}

int ValueAtIndex(const std::vector<int>& values, int index, int keep) {
  return index >= 0 && index < int(values.size()) ? values[size_t(index)] : keep;
}

std::vector<std::string> FormatEach(const std::vector<int>& values, const char* format) {
  std::vector<std::string> out;
  for (int v : values) {
    char text[32];
    // Each text is cut to 31 characters by snprintf, and the format must consume one int.
    std::snprintf(text, sizeof text, format, v);
    out.push_back(text);
  }
  return out;
}

Field OnTheFlyField(int id, bool value) {
  Field f = CheckField(id, "On the fly Encoding", "on-the-fly");
  f.value = value;
  return f;
}

}  // namespace plym::settings
