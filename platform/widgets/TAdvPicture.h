#pragma once

#include <QLabel>
#include <QMovie>

// A picture from a file or resource (PNG, or GIF with its animation). It shows the first frame
// until Animate is switched on.
class TAdvPicture : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString PictureFile READ PictureFile WRITE setPictureFile)
    Q_PROPERTY(bool Animate READ Animate WRITE setAnimate)
public:
    explicit TAdvPicture(QWidget *parent = nullptr);

    QString PictureFile() const { return m_file; }
    void setPictureFile(const QString &file);
    bool Animate() const { return m_animate; }
    void setAnimate(bool animate);

    int frameCount() const { return m_movie.frameCount(); }
    bool isRunning() const { return m_movie.state() == QMovie::Running; }

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void apply();

    QMovie m_movie;
    QString m_file;
    bool m_animate = false;
};
