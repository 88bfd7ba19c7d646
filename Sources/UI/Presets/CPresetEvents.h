#pragma once
// The names of the events of the preset objects (the preset manager window,
// the plug-in commands, the quick preset lists) and the keys of their maps,
// each written once: senders, listeners and handlers use these names, so a
// misspelt one fails to compile instead of going unheard. The form is the
// native window's (Platform/CPlatWindowEvents.h): char arrays in a closed
// struct, usable wherever a C string or a CString is taken. A name a lower
// area already holds is that same array. The texts are the framework's own.
#include "Other/Interface/CParamMessages.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

struct CPresetEvents {
    // The preset manager: the lists' selection changed, and its buttons'
    // and lists' requests on presets and banks.
    static constexpr char PresetUpdate[] = "preset-update";
    static constexpr char PresetActivate[] = "preset-activate";
    static constexpr char PresetAdd[] = "preset-add";
    static constexpr char PresetReplace[] = "preset-replace";
    static constexpr char PresetDelete[] = "preset-delete";
    static constexpr char PresetCanRename[] = "preset-can-rename";
    static constexpr char PresetRename[] = "preset-rename";
    static constexpr char PresetLoad[] = "preset-load";
    static constexpr char PresetSave[] = "preset-save";
    static constexpr char PresetSetDefault[] = "preset-set-default";
    static constexpr char BankAdd[] = "bank-add";
    static constexpr char BankCanRename[] = "bank-can-rename";
    static constexpr char BankRename[] = "bank-rename";
    static constexpr char BankDelete[] = "bank-delete";
    static constexpr char BankLoad[] = "bank-load";
    static constexpr char BankSave[] = "bank-save";
    // The file dialogs' answers, and their handling.
    static constexpr char OnPresetLoad[] = "on-preset-load";
    static constexpr char OnPresetSave[] = "on-preset-save";
    static constexpr char OnBankLoad[] = "on-bank-load";
    static constexpr char OnBankSave[] = "on-bank-save";
    static constexpr char PerformPresetLoad[] = "perform-preset-load";
    static constexpr char PerformPresetSave[] = "perform-preset-save";
    static constexpr char PerformBankLoad[] = "perform-bank-load";
    static constexpr char PerformBankSave[] = "perform-bank-save";
    // The commands run when a file could not be read or written.
    static constexpr char ErrorPresetLoad[] = "error-preset-load";
    static constexpr char ErrorPresetSave[] = "error-preset-save";
    static constexpr char ErrorPresetType[] = "error-preset-type";
    static constexpr char ErrorBankLoad[] = "error-bank-load";
    static constexpr char ErrorBankSave[] = "error-bank-save";
    // The commands run when a change of the user banks was not made: the
    // banks changed between the question and its answer, the store could
    // not write them, or they would hold more than a reader takes.
    static constexpr char ErrorBanksChanged[] = "error-banks-changed";
    static constexpr char ErrorBanksStore[] = "error-banks-store";
    static constexpr char ErrorBanksFull[] = "error-banks-full";
    // A confirmation window opened; its answer is the event named below.
    static constexpr char QuestionAsked[] = "question-asked";
    // The user banks changed in the store (the selectors' name).
    static constexpr auto& SharedBanksUpdate = CControlEvents::SharedBanksUpdate;
    // A stored bank list was damaged and is kept aside.
    static constexpr auto& ErrorBanksDamaged = CControlEvents::ErrorBanksDamaged;
    // The plug-in commands: A/B swap, copy, reset, and the default preset
    // changed on the audio side.
    static constexpr auto& OnAB = CControlEvents::OnAB;
    static constexpr char OnCopy[] = "on-copy";
    static constexpr char OnReset[] = "on-reset";
    static constexpr char DefaultPresetUpdate[] = "default-preset-update";
    // The stored default preset was damaged and is kept aside: the command
    // on the main window that tells the user, and the plug-in command
    // object's own event that runs it once the window is there.
    static constexpr char ErrorDefaultPresetDamaged[] = "error-default-preset-damaged";
    static constexpr char DefaultPresetAside[] = "default-preset-aside";
    // The quick preset list's choice, heard under the protocol message's
    // name that it becomes.
    static constexpr auto& ActivatePreset = CParamMessages::ActivatePreset;
};

struct CPresetEventKeys {
    // "question-asked": the event the question's confirmation runs.
    static constexpr char ConfirmEvent[] = "confirm-event";
    // "preset-add" and "bank-add": a row inserted rather than appended.
    static constexpr char IsInsert[] = "is-insert";
    // "activate-preset": the list and its item.
    static constexpr auto& ListId = CViewEventKeys::ListId;
    static constexpr auto& Index = CViewEventKeys::Index;
};

} // namespace ziq
