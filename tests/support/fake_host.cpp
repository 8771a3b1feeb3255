// The host the tests link: every Dos service is the one of the FakeDos in
// force (use_fake, reset_run).
#include <cstdlib>

#include "support/fake_dos.h"

namespace testing_support {

namespace {

// Points at the caller's FakeDos without owning it, so that object must outlive every Dos call
// made while it is in force; it stays null until use_fake runs.
FakeDos* in_force = nullptr;

// Every forwarder below goes through here, so a Dos service reached with no fake set ends the
// process at once instead of dereferencing null.
FakeDos& fake() {
    if (in_force == nullptr) std::abort();  // a test called the program before reset_run
    return *in_force;
}

}  // namespace

// Replaces any fake set before; the last call wins.
void use_fake(FakeDos& fake) { in_force = &fake; }

}  // namespace testing_support

namespace morva {

using testing_support::fake;

// The one global Dos object the program calls; its methods keep no state of their own and only
// forward to the fake in force.
Dos dos;

// The arguments are the test's, as DOS bytes already.
void Dos::start(int&, char**&) {}

// Each forwarder passes its arguments and out-parameters straight through and returns the fake's
// result unchanged, so a test decides every value the program sees.
int Dos::get_version() { return fake().get_version(); }
char Dos::get_switch_char() { return fake().get_switch_char(); }
// Forwards to the fake's get_path_separator, a different name from this method's.
char Dos::path_separator() { return fake().get_path_separator(); }
int Dos::open_file(const char* path, uint8_t mode, Handle& handle) { return fake().open_file(path, mode, handle); }
int Dos::create_file(const char* path, bool replace, Handle& handle) {
    return fake().create_file(path, replace, handle);
}
int Dos::put_in_place(Handle handle) { return fake().put_in_place(handle); }
void Dos::discard_file(Handle handle) { fake().discard_file(handle); }
int Dos::close_file(Handle handle) { return fake().close_file(handle); }
int Dos::make_directory(const char* path) { return fake().make_directory(path); }
void Dos::set_executable(Handle handle) { fake().set_executable(handle); }
void Dos::set_permissions(Handle handle, uint16_t bits) { fake().set_permissions(handle, bits); }
// The one service that sets a field of the fake, utf8_from, instead of calling a method of it.
void Dos::set_path_utf8_from(size_t offset) { fake().utf8_from = offset; }
long Dos::read_file(Handle handle, void* buffer, size_t count) { return fake().read_file(handle, buffer, count); }
long Dos::write_file(Handle handle, const void* buffer, size_t count) {
    return fake().write_file(handle, buffer, count);
}
int Dos::seek_file(Handle handle, int32_t offset, SeekMethod method, uint32_t& position) {
    return fake().seek_file(handle, offset, method, position);
}
int Dos::get_attributes(const char* path, uint16_t& attributes) { return fake().get_attributes(path, attributes); }
int Dos::find_first(const char* path, FoundEntry& entry) { return fake().find_first(path, entry); }
int Dos::set_file_time(Handle handle, uint16_t date, uint16_t time) {
    return fake().set_file_time(handle, date, time);
}
bool Dos::begin_member_text(const uint8_t* block, size_t count) { return fake().begin_member_text(block, count); }
void Dos::display_char(uint8_t c) { fake().display_char(c); }
long Dos::display_text(const uint8_t* text, size_t count) { return fake().display_text(text, count); }
void Dos::printer_char(uint8_t c) { fake().printer_char(c); }
bool Dos::printer_present() { return fake().printer_present(); }
bool Dos::finish_printing() { return fake().finish_printing(); }
C1Controls Dos::console_c1_controls() { return fake().console_c1_controls(); }
long Dos::write_screen_text(Handle handle, const void* buffer, size_t count) {
    return fake().write_screen_text(handle, buffer, count);
}
void Dos::screen_size(uint16_t& rows, uint16_t& columns) { fake().screen_size(rows, columns); }
int Dos::read_key() { return fake().read_key(); }
int Dos::get_device_info(Handle handle, uint16_t& info) { return fake().get_device_info(handle, info); }
int Dos::set_device_info(Handle handle, uint16_t info) { return fake().set_device_info(handle, info); }
void Dos::install_break_handler(void (*on_break)()) { fake().install_break_handler(on_break); }
bool Dos::is_reserved_name(const char* name) { return fake().is_reserved_name(name); }
const char* Dos::get_env(const char* name) { return fake().get_env(name); }
bool Dos::find_running_program(char* path, size_t size) { return fake().find_running_program(path, size); }
uint16_t Dos::lowest_system_segment() { return fake().lowest_system_segment(); }
uint8_t Dos::peek(uint16_t segment, uint16_t offset) { return fake().peek(segment, offset); }
void Dos::terminate(int code) { fake().terminate(code); }

}  // namespace morva
