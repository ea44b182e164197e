// Counts the seconds to the automatic retry down, in each text's own digits.
for (const counter of document.querySelectorAll('.countdown')) {
  let left = Number(counter.dataset.seconds);
  const digits = new Intl.NumberFormat(counter.closest('[lang]').lang);
  const timer = setInterval(() => {
    left = Math.max(0, left - 1);
    counter.textContent = digits.format(left);
    if (left === 0) clearInterval(timer);
  }, 1000);
}
