// Message tables: each class that handles messages lists them, from a message (or a command
// id) to a member handler; a table chains to its base class's table.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/common/afx_types.h"

class CCmdTarget;
class CWnd;

struct AFX_MSGMAP_ENTRY {
  UINT message;  // WM_COMMAND for commands
  UINT id;       // the command id for WM_COMMAND; 0 otherwise
  std::function<LRESULT(CCmdTarget& target, WPARAM wParam, LPARAM lParam)> handler;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* base;
  std::vector<AFX_MSGMAP_ENTRY> entries;
};

// Something that takes commands: a window or the application.
class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // Runs the handler of command id from this target's table; returns whether there was one.
  virtual BOOL OnCmdMsg(UINT id);

  virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
  static const AFX_MSGMAP* GetThisMessageMap();

 protected:
  // The first entry for message (and, for WM_COMMAND, id) along the table chain.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT id) const;
};

template <class T>
AFX_MSGMAP_ENTRY AfxCommandEntry(UINT id, void (T::*handler)()) {
  return {WM_COMMAND, id, [handler](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(target).*handler)();
            return 0;
          }};
}

template <class T>
AFX_MSGMAP_ENTRY AfxSysCommandEntry(void (T::*handler)(UINT, LPARAM)) {
  return {WM_SYSCOMMAND, 0, [handler](CCmdTarget& target, WPARAM wParam, LPARAM lParam) -> LRESULT {
            (static_cast<T&>(target).*handler)(static_cast<UINT>(wParam), lParam);
            return 0;
          }};
}

template <class T>
AFX_MSGMAP_ENTRY AfxPaintEntry(void (T::*handler)()) {
  return {WM_PAINT, 0, [handler](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(target).*handler)();
            return 0;
          }};
}

// The handler returns the backend's cursor handle, passed on as the message's result.
template <class T, class Cursor>
AFX_MSGMAP_ENTRY AfxQueryDragIconEntry(Cursor (T::*handler)()) {
  return {WM_QUERYDRAGICON, 0, [handler](CCmdTarget& target, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<T&>(target).*handler)());
          }};
}

#define DECLARE_MESSAGE_MAP()                                    \
 public:                                                         \
  static const AFX_MSGMAP* GetThisMessageMap();                  \
  const AFX_MSGMAP* GetMessageMap() const override;              \
                                                                 \
 protected:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                     \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    static const AFX_MSGMAP map{baseClass::GetThisMessageMap(), {

#define END_MESSAGE_MAP() \
  }};                     \
  return &map;            \
  }

#define ON_COMMAND(id, memberFxn) AfxCommandEntry<ThisClass>(id, memberFxn),
#define ON_BN_CLICKED(id, memberFxn) AfxCommandEntry<ThisClass>(id, memberFxn),
#define ON_WM_SYSCOMMAND() AfxSysCommandEntry<ThisClass>(&ThisClass::OnSysCommand),
#define ON_WM_PAINT() AfxPaintEntry<ThisClass>(&ThisClass::OnPaint),
#define ON_WM_QUERYDRAGICON() AfxQueryDragIconEntry<ThisClass>(&ThisClass::OnQueryDragIcon),
