/*
 * Shows a QMovie inside a label. apply() decides whether it runs, from Animate, visibility and
 * frame count, and is called after each of these may have changed.
 */
#include "TAdvPicture.h"

TAdvPicture::TAdvPicture(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Keeps the decoded frames, so restarting the movie or jumping back to frame 0 does not decode
    // the file again.
    m_movie.setCacheMode(QMovie::CacheAll);
}

void TAdvPicture::setPictureFile(const QString &file)
{
    if (file == m_file)
        return;
    m_movie.stop();
    m_file = file;
    m_movie.setFileName(file);
    // Shows the first frame before any animation starts.
    m_movie.jumpToFrame(0);
    setMovie(&m_movie);
    apply();
}

void TAdvPicture::setAnimate(bool animate)
{
    m_animate = animate;
    apply();
}

// A hidden picture does not spend its frames.
void TAdvPicture::apply()
{
    // A single-frame picture is never started. A format that reports 0 frames, meaning the count
    // is unknown, is still started.
    if (m_animate && isVisible() && m_movie.frameCount() != 1) {
        if (m_movie.state() != QMovie::Running)
            m_movie.start();
    } else if (m_movie.state() == QMovie::Running) {
        m_movie.stop();
        // Stopping rewinds to the first frame.
        m_movie.jumpToFrame(0);
    }
}

void TAdvPicture::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    apply();
}

void TAdvPicture::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    apply();
}
