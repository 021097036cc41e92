#include "platform/win32/window_identity.hpp"

#include <algorithm>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>

#include "platform/win32/library.hpp"

namespace veyra::platform::win32 {

namespace {

// The shell's application-identity properties (propkey.h), spelled out so that no import library
// has to carry them.
constexpr GUID app_user_model = {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
constexpr PROPERTYKEY relaunch_command_key{app_user_model, 2};
constexpr PROPERTYKEY relaunch_display_name_key{app_user_model, 4};
constexpr PROPERTYKEY identity_key{app_user_model, 5};

using GetStoreFn = HRESULT(WINAPI*)(HWND, REFIID, void**);

bool set_text(IPropertyStore& store, const PROPERTYKEY& key, const std::wstring& text) {
    PROPVARIANT value;
    PropVariantInit(&value);
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return false;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    value.vt = VT_LPWSTR;
    value.pwszVal = copy;
    const bool stored = SUCCEEDED(store.SetValue(key, value));
    PropVariantClear(&value);
    return stored;
}

}  // namespace

bool set_window_app_identity(HWND window, const std::wstring& identity, const std::wstring& relaunch_command,
                             const std::wstring& display_name) {
    const auto get_store = system_function<GetStoreFn>(L"shell32.dll", "SHGetPropertyStoreForWindow");
    if (get_store == nullptr || window == nullptr) return false;
    // The store is a COM object; the thread may or may not have COM started already (S_FALSE),
    // and each successful start is balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    bool stored = false;
    IPropertyStore* store = nullptr;
    if (SUCCEEDED(get_store(window, IID_IPropertyStore, reinterpret_cast<void**>(&store))) && store != nullptr) {
        // The relaunch properties go first: the shell takes them only together with an identity
        // set after them.
        set_text(*store, relaunch_command_key, relaunch_command);
        set_text(*store, relaunch_display_name_key, display_name);
        stored = set_text(*store, identity_key, identity);
        store->Commit();
        store->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return stored;
}

}  // namespace veyra::platform::win32
