// The one loop that publishes a unit's list of fields.
#include "api/fields.h"

#include "Script.h"

// Sends each field through a SendToTable call of its own, picking the argument form by what the
// field holds and taking the closure's pointer from `upvalues`.
void send_fields(Script& script, const char* table, std::span<const Field> fields,
                 const Upvalues& upvalues) {
    for (const Field& f : fields) {
        // A null fn is tested first, so a constant is sent as an integer whatever its `needs`
        // says.
        switch (f.fn == nullptr ? Needs::nothing : f.needs) {
        case Needs::nothing:
            if (f.fn == nullptr)
                script.SendToTable(table, f.name, f.value);
            else
                script.SendToTable(table, f.name, f.fn);
            break;
        case Needs::cache:
            script.SendToTable(table, f.name, f.fn, upvalues.cache);
            break;
        }
    }
}
