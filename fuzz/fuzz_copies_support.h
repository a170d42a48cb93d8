// Shared by the harnesses of the installed-copy lookup: short names on the fake file
// system together with a model of what they give, and a model of the containment test.
#pragma once

#include <map>
#include <string>

#include "copies/copies.h"
#include "fuzz_support.h"

inline std::string lowered(const std::string &text) {
  std::string out = text;
  for (char &c : out) c = (char)tolower((unsigned char)c);
  return out;
}

// Short (8.3) names, set on the fake and remembered here. A path has a short form when
// one was given for it or for its long form, also when asked for with a closing backslash
// (a drive root's backslash is its own).
class ShortNames {
 public:
  void add(const std::string &longPath, const std::string &shortPath) {
    fakeAddShortName(longPath.c_str(), shortPath.c_str());
    shortOf_[lowered(longPath)] = shortPath;
    shortOf_[lowered(shortPath)] = shortPath;
  }
  bool formOf(const std::string &path, std::string *form) const {
    if (exact(path, form)) return true;
    if (path.size() > 3 && path.back() == '\\' && exact(path.substr(0, path.size() - 1), form)) {
      *form += '\\';
      return true;
    }
    return false;
  }

 private:
  bool exact(const std::string &path, std::string *form) const {
    auto it = shortOf_.find(lowered(path));
    if (it == shortOf_.end()) return false;
    *form = it->second;
    return true;
  }
  std::map<std::string, std::string> shortOf_;
};

// GetShortPathNameA calls made so far, and which of them fail (QueryFaults numbering).
struct ShortCalls {
  unsigned long made = 0;
  QueryFaults faults;
};

struct WithinModel {
  bool within;
  std::string directoryShort, pathShort;  // "" where there is no usable short form
  std::string directoryForm, pathForm;    // as compared; the directory without one '\'
};

// The containment test: short forms where they exist and fit the 260-character buffer,
// one closing backslash of the directory dropped, a whole-component prefix match without
// regard to the letter case of single-byte characters.
inline WithinModel expectedWithin(const std::string &directory, const std::string &path,
                                  const ShortNames &names, ShortCalls *calls) {
  WithinModel m;
  auto shortForm = [&](const std::string &of, std::string *out) {
    std::string form;
    bool failed = calls->faults.fails(++calls->made);
    if (!failed && names.formOf(of, &form) && !form.empty() && form.size() < 260) *out = form;
    return !out->empty();
  };
  m.directoryForm = shortForm(directory, &m.directoryShort) ? m.directoryShort : directory;
  m.pathForm = shortForm(path, &m.pathShort) ? m.pathShort : path;
  // One closing separator goes; in code page 932 a trail byte 0x5C is none. After a lone
  // lead byte at the directory's end, the path's next byte is its trail, never a separator.
  if (endsWithSeparator(m.directoryForm)) m.directoryForm.pop_back();
  size_t n = m.directoryForm.size();
  m.within =
      m.pathForm.size() >= n && ansiStartsWithNoCase(m.pathForm, m.directoryForm) &&
      (m.pathForm.size() == n || (m.pathForm[n] == '\\' && !endsInLoneLeadByte(m.directoryForm)));
  return m;
}
