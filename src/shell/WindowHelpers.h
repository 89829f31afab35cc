#pragma once

class QWidget;

namespace nembra {

// Centres a form on the primary screen.
void CenterForm(QWidget* form);

} // namespace nembra
