#pragma once
// Qt 6.4 ships QRhi and QShader as private API; everything in the renderer
// reaches them through this one header so that a later Qt only changes here.
#include <QtGui/private/qrhi_p.h>
#include <QtGui/private/qshader_p.h>
