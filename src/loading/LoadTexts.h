/*
 * Holds the Russian wording of load results and of the questions asked before a transfer.
 * StatusTextOf picks the result texts by outcome, while the questions are put to the user and the
 * answer decides how the load goes on. The scale question is kept in parts, because its number is
 * worked out at run time.
 */
#pragma once

namespace varnok {

// Status texts of the loads.
inline constexpr const char* kTextWrongSize = "Неверный размер файла";
// FinishLoad shows this with the colour left as it was; failures are shown in red.
inline constexpr const char* kTextDone = "Загрузка завершена";
inline constexpr const char* kTextTypeMismatch = "Несовпадение типов";
inline constexpr const char* kTextSerialMismatch = "Несовпадение серийных номеров";

// Table files and their upload.
inline constexpr const char* kTextTableFileCorrupt = "Искажение загружаемого файла";
inline constexpr const char* kTextTableLinkLost = "Соединение разорвано";
inline constexpr const char* kTextReplyCorrupt = "Принятые от прибора данные искажены";
inline constexpr const char* kTextTableNotLoaded = "Загрузка таблицы не выполнена";
inline constexpr const char* kTextBadTableCode = "Неверный контрольный код таблицы";
inline constexpr const char* kTextBadParamBlockCode = "Неверный контрольный код параметров";
// ScaleQuestionText appends a power of ten and kTextScaleTail, so the space at the end belongs to
// the text. A scale difference of 2 reads "увеличатся в 100 раз. Продолжить?".
inline constexpr const char* kTextScaleGrow = "Архивные значения объёма увеличатся в ";
inline constexpr const char* kTextScaleShrink = "Архивные значения объёма уменьшатся в ";
inline constexpr const char* kTextScaleTail = " раз. Продолжить?";
inline constexpr const char* kTextCounterOverflow =
    "Произойдёт переполнение счётчика - \n\rтекущее и, возможно, архивные значения объема\n\r"
    "станут недостоверными.\n\rТребуется стирание счетчиков и архивов.\n\r"
    "ВЫ ХОТИТЕ ВЫПОЛНИТЬ СТИРАНИЕ?";
// Asks the opposite way round from kTextCounterOverflow: there Yes means erase, here Yes means do
// not erase. Rewording either one changes what an answer means.
inline constexpr const char* kTextCancelErase =
    "Текущее и архивные значения объема будут безвозвратно потеряны.\n\rОТМЕНИТЬ СТИРАНИЕ?";

// Parameter files and their upload.
inline constexpr const char* kTextParamFileCorrupt = "Обнаружено искажение в загружаемом файле";
inline constexpr const char* kTextParamLinkLost = "Соединение разорвалось";
inline constexpr const char* kTextCancelled = "Загрузка отменена";
// ParamLoad asks this when the file's interface byte is kInterfaceOff, and kTextAskInterfaceType
// for other changes; No to either ends the load as Cancelled.
inline constexpr const char* kTextAskInterfaceOff =
    "Вы уверены, что хотите запретить использование интерфейса?";
inline constexpr const char* kTextAskInterfaceType =
    "Вы уверены, что хотите изменить тип интерфейса?";

}  // namespace varnok
